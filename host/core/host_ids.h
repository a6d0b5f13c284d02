// Numbers of the host's own interfaces, classes, protocols, services, implementations and
// error codes.
//
// Host interfaces that plug-ins call by number get a C++ interface of ours with a role name
// and `static constexpr PMIID kIID` equal to that number; each number is listed here once,
// with its role and a line on what it is. Objects of the stand-in that plug-ins never name
// by number take IDs from 0xF0000000 up, a range no plug-in prefix reaches.
#pragma once

#include "host/core/ids.h"

// The host itself, as the object model sees it: one more plug-in, registered first.
inline constexpr PluginID kHostPluginID{0xF0000000};

// Reserved: every boss answers it with itself (as IPMUnknown).
inline constexpr PMIID kIID_IUNKNOWN{0x00000001};

// Interfaces plug-ins call by number.
inline constexpr PMIID kIID_ISUBJECT{281};                // ISubject: attach observers, broadcast changes
inline constexpr PMIID kIID_ISTATUSANDPROGRESS{381};      // IStatusAndProgress on the application: status
                                                          // texts, active progress bars, a 16-bit setting
inline constexpr PMIID kIID_IK2SERVICEREGISTRY{0x120};    // IK2ServiceRegistry on the session
inline constexpr PMIID kIID_IIDLETASK{498};               // IIdleTask: a task run in idle time
inline constexpr PMIID kIID_IDOCUMENT{3586};              // IDocument on a document's root object
inline constexpr PMIID kIID_IWORKSPACE{8705};             // IWorkspace on session and document workspaces
inline constexpr PMIID kIID_IDOCUMENTSIGNALDATA{3614};    // IDocumentSignalData on a document signal
inline constexpr PMIID kIID_IUIDLISTDATA{4097};           // IUIDListData: a UIDList on a command
inline constexpr PMIID kIID_IINTDATA{4098};               // IIntData: a 32-bit integer on a command
inline constexpr PMIID kIID_IBOOLDATA{4099};              // IBoolData: a boolean on a command
inline constexpr PMIID kIID_IUIDDATA{4100};               // IUIDData: a UIDRef (persistent: a UID)
inline constexpr PMIID kIID_ISTRINGDATA{4103};            // IStringData: a PMString on a command
inline constexpr PMIID kIID_ISAVEASCMDDATA{29451};        // ISaveAsCmdData: the file of a save-as command
inline constexpr PMIID kIID_ICLASSIDDATA{364};            // IClassIDData: a ClassID on a command
inline constexpr PMIID kIID_ICOLORDATA{7937};             // IColorData: colour space and components (swatch, command)
inline constexpr PMIID kIID_IPAGEITEMADORNMENTLIST{11301};// IPageItemAdornmentList on page items; also the
                                                          // protocol of page-item changes on their subjects
inline constexpr PMIID kIID_ISELECTIONUTILS{11311};       // ISelectionUtils on the utils boss
inline constexpr PMIID kIID_ICOLORUTILS{90374};           // IColorUtils on the utils boss
inline constexpr PMIID kIID_IDOCFILERECORD{90913};        // IDocFileRecord on a document: its file
inline constexpr PMIID kIID_IFILEURIUTILS{90628};         // IFileURIUtils on the utils boss (host/files)
inline constexpr PMIID kDocumentBooleanSettingIID{580};   // IBoolData on a document's workspace: the document
                                                          // setting that updates switch off (no stand-in yet)
// Interfaces of documents and page items (host/layout; "op N" in the headers is the Nth slot).
inline constexpr PMIID kIID_ILAYERLIST{769};              // ILayerList on a document: its document layers
inline constexpr PMIID kIID_IDOCUMENTLAYER{770};          // IDocumentLayer: name, visible, locked
inline constexpr PMIID kIID_ISPREADLAYER{771};            // ISpreadLayer: a spread's part of a document layer
inline constexpr PMIID kIID_ISPREADLIST{1281};            // ISpreadList on a document: its spreads
inline constexpr PMIID kIID_ISPREADPAGELIST{1282};        // ISpreadPageList on a spread: its pages
inline constexpr PMIID kIID_IPAGELIST{1324};              // IPageList on a document: the document pages
inline constexpr PMIID kIID_IMASTERSPREADLIST{5121};      // IMasterSpreadList on a document: its master spreads
inline constexpr PMIID kIID_IMASTERSPREAD{5122};          // IMasterSpread: a master spread's names
inline constexpr PMIID kIID_IAPPLIEDMASTER{5127};         // IAppliedMaster on a page: the master it shows
inline constexpr PMIID kIID_IMASTEROVERRIDELIST{5129};    // IMasterOverrideList on a page: overridden master items
inline constexpr PMIID kIID_IGEOMETRY{5832};              // IGeometry: bounds of spreads, pages and page items
inline constexpr PMIID kIID_IFRAMEDATA{5837};             // IFrameData on frames: graphic, content, text frame
inline constexpr PMIID kIID_IPATHGEOMETRY{5839};          // IPathGeometry on frames and shapes: their paths
inline constexpr PMIID kIID_IIMAGEGEOMETRY{5844};         // IImageGeometry on image items: unscaled bounds
inline constexpr PMIID kIID_IIMAGEATTRIBUTES{9475};       // IImageAttributes on image items: format, colour
inline constexpr PMIID kIID_IPAGEITEMNAME{11267};         // IPageItemName: a page item's name
inline constexpr PMIID kIID_IHIERARCHY{11268};            // IHierarchy: parent, children, layer and spread
inline constexpr PMIID kIID_ITRANSFORM{11271};            // ITransform: the inner-to-parent matrix
inline constexpr PMIID kIID_IPAGEITEMDELETION{11274};     // IPageItemDeletion: makes the delete command
inline constexpr PMIID kIID_IITEMLOCKDATA{11289};         // IItemLockData: a page item's lock
inline constexpr PMIID kIID_ITEXTCOLUMNS{598};            // ITextColumns on a text frame's column item
inline constexpr PMIID kIID_IPAGELISTINDEX{19458};        // IPageListIndex on a document: index of a document page
inline constexpr PMIID kIID_ILABELDATA{30467};            // ILabelData on page items: label, keyed labels
inline constexpr PMIID kIID_IREFERENCEDITEM{45825};       // IReferencedItem on page items: the item it refers to
inline constexpr PMIID kIID_ILABELOWNER{45835};           // ILabelOwner: the object whose labels an item shows
inline constexpr PMIID kIID_ILAYOUTUTILS{2098};           // ILayoutUtils on the utils boss
inline constexpr PMIID kIID_IPAGEITEMUTILS{11320};        // IPageItemUtils on the utils boss
inline constexpr PMIID kIID_IPATHUTILS{11321};            // IPathUtils on the utils boss: makes items, path kinds
inline constexpr PMIID kIID_IFRONTDOCUMENTUTILS{118846};  // IFrontDocumentUtils on the utils boss
// Data interfaces of the layout commands.
inline constexpr PMIID kIID_IPOINTLISTDATA{4109};         // IPointListData: points (move-to)
inline constexpr PMIID kIID_ICOMPOUNDCMDDATA{4111};       // ICompoundCmdData: the commands of a compound command
inline constexpr PMIID kIID_ISETMATRIXCMDDATA{11286};     // ISetMatrixCmdData: matrices (set matrix)
inline constexpr PMIID kIID_IRESIZECMDDATA{11287};        // IResizeCmdData: size and reference point (resize)
inline constexpr PMIID kIID_ISETBOUNDSCMDDATA{11293};     // ISetBoundsCmdData: bounds (set bounds)
inline constexpr PMIID kIID_ITRANSFORMCMDDATA{11304};     // ITransformCmdData: matrix and reference point (transform)
// Interfaces of page items' graphic attributes, text wrap, contour and fitting, and of the
// frame-making commands (host/layout; "op N" as above).
inline constexpr PMIID kIID_IGRAPHICATTRIBUTES{28162};    // IGraphicAttributes on page items: attribute ID -> value
inline constexpr PMIID kIID_IGRAPHICATTRVALUE{28177};     // IGraphicAttrValue on an attribute object: its value
inline constexpr PMIID kIID_IGRAPHICATTRCOMPARISON{28189};// IGraphicAttrComparison on an attribute object
inline constexpr PMIID kIID_IGRAPHICATTRLIST{28208};      // IGraphicAttrList on the apply-attributes command
inline constexpr PMIID kIID_IGRAPHICATTRIBUTEUTILS{5849}; // IGraphicAttributeUtils on the utils boss
inline constexpr PMIID kIID_IARROWHEADDATA{5669};         // IArrowHeadData on arrowhead providers: the name
inline constexpr PMIID kIID_ITEXTWRAP{14083};             // ITextWrap on page items: mode, side, offsets
inline constexpr PMIID kIID_ICONTOURWRAP{14095};          // IContourWrap on page items: the contour of a wrap
inline constexpr PMIID kIID_ITEXTWRAPUTILS{14132};        // ITextWrapUtils on the utils boss
inline constexpr PMIID kIID_IFRAMEFITTINGUTILS{11350};    // IFrameFittingUtils on the utils boss
inline constexpr PMIID kIID_INEWPAGEITEMDATA{11276};      // INewPageItemData: what the new-frame command makes
inline constexpr PMIID kIID_INEWFRAMEDOCUMENTDATA{515};   // INewFrameDocumentData: the document of a new frame
inline constexpr PMIID kIID_INEWTEXTFRAMEDATA{597};       // INewTextFrameData: a new text frame's settings
inline constexpr PMIID kIID_ICONVERTSHAPEDATA{25089};     // IConvertShapeData: the shape a frame becomes
// Interfaces of fonts, swatches, stroke styles and languages (host/resources; "op N" as above).
inline constexpr PMIID kIID_ILANGUAGE{11532};             // ILanguage: a language's name and quote characters
inline constexpr PMIID kIID_ILANGUAGELIST{11533};         // ILanguageList on session and document workspaces
inline constexpr PMIID kIID_IFONTMGR{15873};              // IFontMgr on the session and documents: faces, families
inline constexpr PMIID kIID_IFONTFAMILY{15875};           // IFontFamily on a font family: names, styles, faces
inline constexpr PMIID kIID_IDOCFONTLIST{15876};          // IDocFontList on workspaces: the font families in use
inline constexpr PMIID kIID_ISTROKESTYLEUTILS{23044};     // IStrokeStyleUtils on the utils boss: a workspace's table
inline constexpr PMIID kIID_ISWATCHUTILS{90376};          // ISwatchUtils on the utils boss: built-in, named, made swatches
// Interfaces of placing and links (host/links; "op N" as above).
inline constexpr PMIID kIID_ILINK{35900};                 // ILink on placed pictures: resource, object, state
inline constexpr PMIID kIID_ILINKRESOURCE{35901};         // ILinkResource: URI, identity text, format, embedded bytes
inline constexpr PMIID kIID_ILINKMANAGER{35905};          // ILinkManager on a document: its links and resources
inline constexpr PMIID kIID_ILINKUTILS{35917};            // ILinkUtils on the utils boss: the link of an item
inline constexpr PMIID kIID_ILINKFACADE{35927};           // ILinkFacade on the utils boss: make, embed, update, relink
inline constexpr PMIID kIID_IIMPORTUTILS{29462};          // IImportUtils on the utils boss: import a URI, place
inline constexpr PMIID kIID_IPLACEBUFFER{29442};          // IPlaceBuffer on a document: the item an import made
inline constexpr PMIID kIID_IPLACEOPTIONS{29449};         // IPlaceOptions on the place-options provider
inline constexpr PMIID kIID_IPLACEPREFS{9487};            // IPlacePrefs on the session workspace and its command
inline constexpr PMIID kIID_IIMPORTPROVIDER{5891};        // IImportProvider on the import providers
inline constexpr PMIID kIID_IIMPORTPICTURECMDDATA{5890};  // IImportPictureCmdData on the import-picture command
inline constexpr PMIID kIID_INEWOBJECTCMDDATA{11276};     // INewObjectCmdData on the new-object command: the same host
                                                          // number as INewPageItemData, seen through the two commands' own views
inline constexpr PMIID kIID_IIMPORTOPTIONDATA{3616};      // IBoolData: the import-picture command's option
inline constexpr PMIID kIID_ICONTENTNAME{42017};          // IContentName on a text frame's column item

// Interfaces of hyperlinks (host/links/hyperlinks.h; "op N" as above).
inline constexpr PMIID kIID_IHYPERLINKLIST{0x13501};      // IHyperlinkList on a document: its hyperlinks
inline constexpr PMIID kIID_IHYPERLINK{0x13502};          // IHyperlink: name, source, destination, visible
inline constexpr PMIID kIID_IHYPERLINKDESTINATION{0x13503};   // IHyperlinkDestination: name, hidden, kind
inline constexpr PMIID kIID_IHYPERLINKOWNER{79108};       // IHyperlinkOwner on sources and destinations: their hyperlink
inline constexpr PMIID kIID_IHYPERLINKPAGEITEMSOURCE{79115};  // IHyperlinkPageItemSource: the page item
inline constexpr PMIID kIID_IHYPERLINKTEXTANCHOR{0x1350D};    // IHyperlinkTextAnchor: marker, hidden flag
inline constexpr PMIID kIID_IHYPERLINKPAGEDESTINATION{79118}; // IHyperlinkPageDestination: page, view value, setting
inline constexpr PMIID kIID_IHYPERLINKBORDER{79122};      // IHyperlinkBorder on a hyperlink: its border
inline constexpr PMIID kIID_IHYPERLINKMARKER{0x13528};    // IHyperlinkMarker on a text marker: anchor, index
inline constexpr PMIID kIID_IHYPERLINKTEXTSOURCE{0x13529};    // IHyperlinkTextSource: story, text range, style
inline constexpr PMIID kIID_ICROSSREFERENCEFORMAT{0x13531};   // ICrossReferenceFormat: name, points at an anchor
inline constexpr PMIID kIID_IHYPERLINKSOURCE{0x13536};    // IHyperlinkSource: cross-reference flag, format (the host
                                                          // number of IOwnedTextSpanFlag, whose owners sources are)
inline constexpr PMIID kIID_IHYPERLINKFACADE{79155};      // the hyperlink facade on the utils boss (three layouts)
inline constexpr PMIID kIID_IHYPERLINKDATA{0xF0000880};   // the record of every hyperlink object (host/links)

// Interfaces of the text model, attributes and styles (host/text; "op N" in the headers is the Nth slot).
inline constexpr PMIID kIID_IPMPERSIST{0x101};            // IPMPersist: every attribute object answers it
inline constexpr PMIID kIID_ITEXTMODEL{0x202};            // ITextModel on a story: threads, length, strands
inline constexpr PMIID kIID_ITEXTFOCUSLIST{0x205};        // ITextFocusList on a story: its text focuses
inline constexpr PMIID kIID_ITEXTSTRAND{0x209};           // ITextStrand on the text strand: chunks of text
inline constexpr PMIID kIID_IATTRIBUTESTRAND{0x20A};      // IAttributeStrand on paragraph and character strands
inline constexpr PMIID kIID_IOWNEDITEMSTRAND{0x215};      // IOwnedItemStrand: objects owned at text indexes
inline constexpr PMIID kIID_ITEXTSTYLE{0x218};            // ITextStyle: a style's based-on, next style and name
inline constexpr PMIID kIID_ISTYLEATTRIBUTES{0x21B};      // IStyleAttributes: a style's own attribute list
inline constexpr PMIID kIID_ITEXTATTRKIND{0x232};         // ITextAttrKind on attribute objects: paragraph or not
inline constexpr PMIID kIID_IPARAGRAPHACCESS{0x233};      // IParagraphAccess on a story: paragraphs, values in effect
inline constexpr PMIID kIID_ISTYLERESOLVER{0x246};        // IStyleResolver on a document's root: resolved styles
inline constexpr PMIID kIID_ITEXTATTRIBUTEUTILS{0x28D};   // ITextAttributeUtils on the utils boss
inline constexpr PMIID kIID_ITEXTMODELCMDS{0x2FE};        // ITextModelCmds on a story: makes the text commands
inline constexpr PMIID kIID_ITEXTATTRUID{0x1B01};         // ITextAttrUID: an attribute's UID value
inline constexpr PMIID kIID_ITEXTATTRBOOLEAN{0x1B02};     // ITextAttrBoolean: an attribute's boolean value
inline constexpr PMIID kIID_ITEXTATTRCLASSID{0x1B03};     // ITextAttrClassID: an attribute's ClassID value
inline constexpr PMIID kIID_ITEXTATTRINT32{0x1B04};       // ITextAttrInt32: an attribute's 32-bit value
inline constexpr PMIID kIID_ITEXTATTRTABSTOPS{0x1B05};    // ITextAttrTabStops: an attribute's tab-stop table
inline constexpr PMIID kIID_ITEXTATTRREALNUMBER{0x1B06};  // ITextAttrRealNumber: an attribute's real value
inline constexpr PMIID kIID_ITEXTATTRINT16{0x1B07};       // ITextAttrInt16: an attribute's 16-bit value
inline constexpr PMIID kIID_ITEXTATTRUINT32{0x1B09};      // ITextAttrUInt32: an attribute's unsigned value
inline constexpr PMIID kIID_ITEXTATTRENUM{0x1B0C};        // ITextAttrEnum: an attribute's enumeration value
inline constexpr PMIID kIID_ITEXTATTRSTRING{0x1B0D};      // ITextAttrString: an attribute's string value
inline constexpr PMIID kIID_ITEXTATTRINTVALUE{0x1B0E};    // ITextAttrIntValue: an attribute's signed value
inline constexpr PMIID kIID_ITEXTATTRPOSITION{0x1B0F};    // ITextAttrPosition: superscript, subscript ...
inline constexpr PMIID kIID_ITEXTATTRTOGGLE{0x1B10};      // ITextAttrToggle: an attribute's on/off toggle
inline constexpr PMIID kIID_ITEXTATTRTWOSTATE{0x1B13};    // ITextAttrTwoState: an attribute's two-state value
inline constexpr PMIID kIID_ITEXTATTRCHOICE{0x1B15};      // ITextAttrChoice: an attribute's small choice value
inline constexpr PMIID kIID_ITEXTATTRFIGURESTYLE{0x1B16}; // ITextAttrFigureStyle: an attribute's figure style
inline constexpr PMIID kIID_ITEXTATTRPOSITIONALFORM{0x1B1A};  // ITextAttrPositionalForm
inline constexpr PMIID kIID_ITEXTATTRSTROKETYPE{0x1B6E};  // ITextAttrStrokeType: a stroke type's two halves
inline constexpr PMIID kIID_ITEXTATTRONOFF{0x4218};       // ITextAttrOnOff: an attribute's on/off value
inline constexpr PMIID kIID_ITEXTUTILS{0x421D};           // ITextUtils on the utils boss: special characters
inline constexpr PMIID kIID_IOWNEDTEXTSPAN{0xCA10};       // IOwnedTextSpan: a span of text an object owns
inline constexpr PMIID kIID_IOWNEDTEXTSPANFLAG{0x13536};  // IOwnedTextSpanFlag: the flag of such a span
inline constexpr PMIID kIID_IOWNEDTEXTUTILS{0x1351F};     // IOwnedTextUtils on the utils boss: spans at indexes
inline constexpr PMIID kIID_ISTYLEINFO{51723};            // IStyleInfo on style nodes: name, full path, kind
inline constexpr PMIID kIID_IPARASTYLETREE{51724};        // IStyleTree of paragraph styles, on a document workspace
inline constexpr PMIID kIID_ICHARSTYLETREE{51725};        // IStyleTree of character styles, on a document workspace
inline constexpr PMIID kIID_IOBJECTSTYLETREE{112932};     // IStyleTree of object styles, on a document workspace
inline constexpr PMIID kIID_IOBJECTSTYLE{112900};         // IObjectStyle on object styles: categories, text frame options
inline constexpr PMIID kIID_IAPPLIEDOBJECTSTYLE{112904};  // IAppliedObjectStyle on page items: the style applied
inline constexpr PMIID kIID_IOBJECTSTYLEUTILS{112908};    // IObjectStyleUtils on the utils boss: make and apply styles
inline constexpr PMIID kIID_IOBJECTSTYLECATEGORYUTILS{112906}; // IObjectStyleCategoryUtils: category lists
inline constexpr PMIID kIID_IOBJECTSTYLECATEGORIES{112911};    // IObjectStyleCategories on object styles
inline constexpr PMIID kIID_ITEXTFRAMEOPTIONSDATA{680};   // ITextFrameOptionsData on object styles
inline constexpr PMIID kIID_ISTYLEGROUPNAMEDATA{51726};   // IStyleGroupNameData on the new-style-group command
inline constexpr PMIID kIID_ISTYLEGROUPPARENTDATA{51727}; // IStyleGroupParentData on the new-style-group command

// Interfaces of the stand-in.
inline constexpr PMIID kIID_IPMSTREAM{0xF0000101};        // IPMStream (streams are no bosses)
inline constexpr PMIID kIID_ICOMMAND{0xF0000102};         // ICommand on every command boss
inline constexpr PMIID kIID_IOBSERVER{0xF0000103};        // IObserver, the default attach IID
inline constexpr PMIID kIID_IK2SERVICEPROVIDER{0xF0000104};     // IK2ServiceProvider on a service boss
inline constexpr PMIID kIID_ISTARTUPSHUTDOWN{0xF0000105};       // IStartupShutdownService
inline constexpr PMIID kIID_IRESPONDER{0xF0000106};             // IResponder on a responder's boss
inline constexpr PMIID kIID_ISIGNALMGR{0xF0000107};             // ISignalMgr on a signal's boss
inline constexpr PMIID kIID_IERRORSTRINGSERVICE{0xF0000108};    // IErrorStringService
inline constexpr PMIID kIID_ISESSION{0xF0000109};               // ISession on the session boss
inline constexpr PMIID kIID_IAPPLICATION{0xF000010A};           // IApplication on the application boss
inline constexpr PMIID kIID_IDOCUMENTLIST{0xF000010B};          // IDocumentList on the application boss
inline constexpr PMIID kIID_ICOMMANDSEQUENCE{0xF000010D};       // ICommandSequence (no boss)
inline constexpr PMIID kIID_ISWATCHLIST{0xF000010E};            // ISwatchList on session and document workspaces
inline constexpr PMIID kIID_IPAGENAMEDATA{0xF000010F};          // IPageNameData on pages: name, number text
inline constexpr PMIID kIID_INEWPAGEITEMCMDDATA{0xF0000110};    // INewPageItemCmdData on kNewPageItemCmdBoss
inline constexpr PMIID kIID_IFONTFACE{0xF0000120};              // IFontFace on a face of a family (no database)
inline constexpr PMIID kIID_ISWATCHDATA{0xF0000121};            // ISwatchData on swatches: name, kind, tint
inline constexpr PMIID kIID_ISTROKESTYLETABLE{0xF0000122};      // IStrokeStyleTable on session and document workspaces
inline constexpr PMIID kIID_ISTROKESTYLEINFO{0xF0000123};       // IStrokeStyleInfo on a stroke style: name, pattern
inline constexpr PMIID kIID_ISTORYLIST{0xF0000700};            // IStoryList on a document: its stories (host/text)
inline constexpr PMIID kIID_ISTYLEGROUP{0xF0000701};           // IStyleGroup on style groups: their entries
inline constexpr PMIID kIID_ITEXTCMDDATA{0xF0000702};          // ITextCmdData on the text commands
inline constexpr PMIID kIID_ITAGGEDTEXTIMPORT{29441};          // ITaggedTextImport on the tagged-text import provider
inline constexpr PMIID kIID_ITAGGEDTEXTIMPORTPREFS{35338};     // ITaggedTextImportPrefs on the session workspace
inline constexpr PMIID kIID_ITAGGEDTEXTATTRIBUTE{37633};       // ITaggedTextAttribute on attribute classes: tag names, values
inline constexpr PMIID kIID_ITEXTATTRIBUTEREGISTRY{539};       // ITextAttributeRegistry on the utils boss: the text
                                                               // attribute classes (IStyleAttributes has the same
                                                               // number, on styles)
inline constexpr PMIID kIID_ITEXTBLOCK{0xF0000703};            // a block of a story's text (private to host/text)
inline constexpr PMIID kIID_IRUNBLOCK{0xF0000704};             // a block of a strand's runs (private to host/text)
inline constexpr PMIID kIID_IOBJECTSTYLECMDDATA{0xF0000705};    // IObjectStyleCmdData on the object style commands
inline constexpr PMIID kIID_ILINKSCMDDATA{0xF0000124};         // ILinksCmdData on kLinksCmdBoss (host/links)
inline constexpr PMIID kIID_ITEXTWRAPCMDDATA{0xF0000900};       // ITextWrapCmdData on kTextWrapCmdBoss

// Classes of the stand-in, and the host classes plug-ins name by number.
inline constexpr ClassID kUtilsBoss{0xF0000001};          // holds the utility interfaces, host and add-ins
inline constexpr ClassID kAppBoss{0xF0000002};            // the application: document list, subject
inline constexpr ClassID kSessionBoss{0xF0000003};        // the session: service registry, subject
inline constexpr ClassID kWorkspaceBoss{0xF0000004};      // the session workspace, root of the session database
inline constexpr ClassID kDocBoss{0xF0000005};            // a document, root of its database
inline constexpr ClassID kDocWorkspaceBoss{0xF0000006};   // a document's workspace
inline constexpr ClassID kDocumentSignalBoss{0xF0000007}; // the signal manager of a document signal
inline constexpr ClassID kHostErrorStringBoss{0xF0000008};// the host's own error-string service
inline constexpr ClassID kSaveAsCmdBoss{29451};           // saves a document under a new file
inline constexpr ClassID kCreateColorSwatchCmdBoss{7948}; // makes a colour swatch in a workspace's swatch list
inline constexpr ClassID kAddPageItemAdornmentCmdBoss{11323};    // adds an adornment class to page items
inline constexpr ClassID kRemovePageItemAdornmentCmdBoss{11324}; // removes an adornment class from page items
inline constexpr ClassID kSetDocumentBooleanSettingCmdBoss{573};  // sets kDocumentBooleanSettingIID (no stand-in yet)
inline constexpr ClassID kSwatchBoss{0xF0000009};         // a colour swatch of a workspace (host/resources)
inline constexpr ClassID kPageItemBoss{0xF000000A};       // base of every page item (host/layout)
inline constexpr ClassID kSplineItemBoss{0xF000000B};     // a frame (host/layout)
inline constexpr ClassID kTextAttrBaseBoss{0xF000000C};   // base of character attribute classes (host/text)
inline constexpr ClassID kCellAttrBaseBoss{0xF000000D};   // base of table-cell attribute classes (host/text)
inline constexpr ClassID kSpreadBoss{0xF000000E};         // a spread of a document (host/layout)
inline constexpr ClassID kMasterSpreadBoss{0xF000000F};   // a master spread; derives from kSpreadBoss
inline constexpr ClassID kSpreadLayerBoss{0xF0000010};    // a spread's layer: its pages' layer or a document layer's part
inline constexpr ClassID kDocumentLayerBoss{0xF0000011};  // a document layer
inline constexpr ClassID kPageBoss{0xF0000012};           // a page of a spread or master spread
inline constexpr ClassID kGroupItemBoss{0xF0000013};      // a group of page items
inline constexpr ClassID kImageItemBoss{0xF0000014};      // a placed image (the content of a graphic frame)
inline constexpr ClassID kOtherGraphicItemBoss{0xF0000015};  // a placed graphic that is no image
inline constexpr ClassID kMultiColumnItemBoss{0xF0000016};   // the column item a text frame holds
inline constexpr ClassID kDeletePageItemCmdBoss{0xF0000017}; // deletes page items and what is below them
inline constexpr ClassID kNewPageItemCmdBoss{0xF0000018};    // makes a frame, shape or line (path utility)
inline constexpr ClassID kLanguageBoss{0xF0000020};          // a language of a workspace's language list (host/resources)
inline constexpr ClassID kFontFamilyBoss{0xF0000021};        // a font family of a workspace's font list
inline constexpr ClassID kFontFaceBoss{0xF0000022};          // a face of a font family (no database)
inline constexpr ClassID kStrokeStyleBoss{0xF0000023};       // base of the stroke style classes (the type classes)
inline constexpr ClassID kSolidStrokeStyleBoss{0xF0000024};  // a solid stroke style
inline constexpr ClassID kDashedStrokeStyleBoss{0xF0000025}; // a dashed stroke style
inline constexpr ClassID kDottedStrokeStyleBoss{0xF0000026}; // a dotted stroke style
inline constexpr ClassID kStripedStrokeStyleBoss{0xF0000027};// a striped stroke style
inline constexpr ClassID kAddFontFamilyCmdBoss{0xF0000028};  // adds a catalogue family to a document (not undoable)
inline constexpr ClassID kMetricsKerningBoss{0xF0000029};    // the kerning method "Metrics" (kKerningMethodService)
inline constexpr ClassID kOpticalKerningBoss{0xF000002A};    // the kerning method "Optical"
// Text commands plug-ins name by number.
inline constexpr ClassID kAddLanguageCmdBoss{11528};      // copies a language into a workspace's language list
// Layout commands plug-ins name by number.
inline constexpr ClassID kCompoundCmdBoss{4119};          // processes its commands in order, as one
inline constexpr ClassID kMoveToCmdBoss{11268};           // moves items' top-left corners to points
inline constexpr ClassID kSetLockCmdBoss{11297};          // locks or unlocks items (not undoable)
inline constexpr ClassID kSetBoundsCmdBoss{11302};        // gives items new bounds (their paths change)
inline constexpr ClassID kSetMatrixCmdBoss{11303};        // gives items a new inner-to-parent matrix
inline constexpr ClassID kResizeItemsCmdBoss{11304};      // gives items a new width and height
inline constexpr ClassID kCenterContentCmdBoss{11308};    // centres contents in their frames
inline constexpr ClassID kTransformItemsCmdBoss{11332};   // applies a matrix to items
inline constexpr ClassID kSetPageItemNameCmdBoss{11390};  // names items
// Classes and commands of placing and links (host/links).
inline constexpr ClassID kPictureItemBoss{5890};          // a placed picture: an image with a link; derives from kImageItemBoss
inline constexpr ClassID kImportPictureCmdBoss{5891};     // imports a picture stream into a picture object
inline constexpr ClassID kNewObjectCmdBoss{11265};        // makes an object of a class below a parent
inline constexpr ClassID kSetPlacePrefsCmdBoss{9616};     // sets the session's place preferences (session only)
inline constexpr ClassID kSetContentNameCmdBoss{42008};   // names the content of a text frame (IContentName)
inline constexpr ClassID kLinkResourceBoss{0xF0000030};   // a link resource of a document
inline constexpr ClassID kLinksCmdBoss{0xF0000031};       // one changing operation of the link and import utilities
inline constexpr ClassID kPlaceOptionsBoss{0xF0000032};   // the provider of kPlaceOptionsService
inline constexpr ClassID kFirstImportProviderBoss{0xF0000040}; // the import providers, one class per type
                                                               // of the file type registry, up to 0xF0000048
inline constexpr ClassID kHyperlinkBoss{0xF0000880};      // a hyperlink of a document
inline constexpr ClassID kTextAnchorDestinationBoss{0xF0000881};  // a hyperlink destination: a text anchor
inline constexpr ClassID kPageDestinationBoss{0xF0000882};        // a hyperlink destination: a page
inline constexpr ClassID kURLDestinationBoss{0xF0000883};         // a hyperlink destination: a URL
inline constexpr ClassID kTextSourceBoss{0xF0000884};             // a hyperlink source: text of a story
inline constexpr ClassID kPageItemSourceBoss{0xF0000885};         // a hyperlink source: a page item
inline constexpr ClassID kCrossReferenceFormatBoss{0xF0000886};   // a cross-reference format
inline constexpr ClassID kHyperlinkTextRangeBoss{0xF0000887};     // a text source's text range (made on request)
inline constexpr ClassID kApplyGraphicAttrCmdBoss{28237}; // puts graphic attributes on items (not undoable)
inline constexpr ClassID kFitContentPropCmdBoss{11307};   // fits pictures proportionally and centres them
inline constexpr ClassID kNewFrameCmdBoss{612};           // makes a text frame (INewPageItemData)
inline constexpr ClassID kConvertShapeCmdBoss{25110};     // makes frames a rectangle or an oval (not undoable)
inline constexpr ClassID kTextFrameClass{25089};          // the kind of item kNewFrameCmdBoss makes: a text frame
// Graphic attribute IDs (each is also the class of its attribute objects; graphic_attributes.h
// has their values).
inline constexpr ClassID kStrokeColorAttr{28260};         // swatch UID
inline constexpr ClassID kStrokeWeightAttr{28261};        // real, points
inline constexpr ClassID kStrokeTintAttr{28262};          // real, percent (-1 reads as 100)
inline constexpr ClassID kFillColorAttr{28264};           // swatch UID
inline constexpr ClassID kFillTintAttr{28265};            // real, percent
inline constexpr ClassID kEndCapAttr{28267};              // 0, 1, 2
inline constexpr ClassID kStrokeTypeAttr{28270};          // a stroke style reference: class and UID
inline constexpr ClassID kCornerRadiusAttr{28272};        // real, points
inline constexpr ClassID kLineStartAttr{28273};           // arrowhead provider class (0 none)
inline constexpr ClassID kLineEndAttr{28274};             // arrowhead provider class (0 none)
inline constexpr ClassID kGraphicFlagAttr{28280};         // a plain boolean with no effect
inline constexpr ClassID kFittingAttr{28284};             // fitting code 0-3
inline constexpr ClassID kFittingReferencePointAttr{28285};  // reference point 0-8
inline constexpr ClassID kCropLeftAttr{28286};            // real
inline constexpr ClassID kCropTopAttr{28287};             // real
inline constexpr ClassID kCropRightAttr{28288};           // real
inline constexpr ClassID kCropBottomAttr{28289};          // real
inline constexpr ClassID kAutoFitAttr{28291};             // boolean
inline constexpr ClassID kGapColorAttr{28297};            // swatch UID
inline constexpr ClassID kGapTintAttr{28298};             // real, percent
inline constexpr ClassID kStrokeAlignmentAttr{28300};     // 0 centre, 1 inside, 2 outside
inline constexpr ClassID kCornerEffect1Attr{0xF0000900};  // corner effect of corner 1 (0 none, or an effect class)
inline constexpr ClassID kCornerEffect2Attr{0xF0000901};  // corner 2
inline constexpr ClassID kCornerEffect3Attr{0xF0000902};  // corner 3
inline constexpr ClassID kCornerEffect4Attr{0xF0000903};  // corner 4
// Corner effects the corner attributes name.
inline constexpr ClassID kCornerEffectABoss{23061};
inline constexpr ClassID kCornerEffectBBoss{23062};
inline constexpr ClassID kCornerEffectCBoss{23064};
// Arrowheads: providers of kArrowHeadService.
inline constexpr ClassID kSimpleArrowHeadBoss{0xF0000904};   // "Simple"
inline constexpr ClassID kTriangleArrowHeadBoss{0xF0000905}; // "Triangle"
inline constexpr ClassID kCircleArrowHeadBoss{0xF0000906};   // "Circle"
inline constexpr ClassID kBarArrowHeadBoss{0xF0000907};      // "Bar"
inline constexpr ClassID kTextWrapCmdBoss{0xF0000908};       // sets text wrap and contour (ITextWrapUtils)
inline constexpr ClassID kApplyFittingCmdBoss{0xF0000909};   // fits pictures by their frames' options

// Classes of the text model, attributes and styles (host/text). The strand classes and the
// owned-item placeholders are the host's numbers; the rest are the stand-in's.
inline constexpr ClassID kOwnedItemStrandBoss{0x208};     // a story's owned-item strand
inline constexpr ClassID kTextStrandBoss{0x234};          // a story's text strand
inline constexpr ClassID kCharAttrStrandBoss{0x235};      // a story's character attribute strand
inline constexpr ClassID kParaAttrStrandBoss{0x236};      // a story's paragraph attribute strand
inline constexpr ClassID kInlineBoss{0x262};              // an inline object owned at a U+FFFC (host/compose/inlines.h)
inline constexpr ClassID kTableFrameBoss{0xB651};         // a table frame owned at a U+0016 (placeholder)
inline constexpr ClassID kHyperlinkTextMarkerBoss{0x1353C};  // a hyperlink marker owned at a U+FEFF (placeholder)
inline constexpr ClassID kTextStoryBoss{0xF0000700};      // a story: text model, strands, subject
inline constexpr ClassID kTextBlockBoss{0xF0000701};      // a block of a story's text
inline constexpr ClassID kRunBlockBoss{0xF0000702};       // a block of a strand's runs
inline constexpr ClassID kStyleBoss{0xF0000703};          // a paragraph or character style
inline constexpr ClassID kStyleGroupBoss{0xF0000704};     // a group of styles (a tree's root group too)
inline constexpr ClassID kOwnedTextSpanBoss{0xF0000705};  // a span of text an object owns (made on request)
inline constexpr ClassID kInsertTextCmdBoss{0xF0000710};  // inserts text (ITextModelCmds op 6)
inline constexpr ClassID kDeleteTextCmdBoss{0xF0000711};  // deletes text (op 8)
inline constexpr ClassID kReplaceTextCmdBoss{0xF0000712}; // replaces text (op 10)
inline constexpr ClassID kApplyTextAttrCmdBoss{0xF0000713};   // merges attributes into runs (op 14)
inline constexpr ClassID kApplyTextStyleCmdBoss{0xF0000714};  // applies a style to runs (op 15)
inline constexpr ClassID kClearTextAttrCmdBoss{0xF0000715};   // removes attribute classes from runs (op 17)
inline constexpr ClassID kObjectStyleBoss{0xF0000706};        // an object style (derived from kStyleBoss)
inline constexpr ClassID kNewObjectStyleCmdBoss{0xF0000716};  // makes an object style (IObjectStyleUtils op 3)
inline constexpr ClassID kApplyObjectStyleCmdBoss{0xF0000717};// applies an object style (op 4)
inline constexpr ClassID kNewStyleGroupCmdBoss{51853};        // makes a style group (not undoable)
// Object style categories (IObjectStyleCategories op 7); the host's numbers and the stand-in's.
inline constexpr ClassID kTextWrapCategory{14280};
inline constexpr ClassID kContourCategory{14281};
inline constexpr ClassID kTextFrameOptionsCategory{112958};
inline constexpr ClassID kAnchoredOptionsCategory{51759};
inline constexpr ClassID kFillCategory{0xF0000718};
inline constexpr ClassID kStrokeCategory{0xF0000719};
inline constexpr ClassID kCornersCategory{0xF000071A};
inline constexpr ClassID kFittingCategory{0xF000071B};
inline constexpr ClassID kTaggedTextImportProviderBoss{35329};    // provider of kTaggedTextImportService
inline constexpr ClassID kSetTaggedTextImportPrefsCmdBoss{35347}; // sets the session's tagged-text import option (session only)
inline constexpr ClassID kImportTaggedTextCmdBoss{0xF000071D};    // makes the story of a tagged-text import
inline constexpr ClassID kDeleteStoryCmdBoss{0xF000071C};     // deletes a story without frames (IPageItemDeletion op 3 on a story)
inline constexpr ClassID kMoveStoryTextCmdBoss{0xF000071E};   // moves a story's text over a range of another (ITextFrameUtils op 8)
// Attribute classes of the host (host/text/attribute_registry.h has their kinds and values).
inline constexpr ClassID kTextAttrFontStyleBoss{0x1B02};           // string: the face's style name
inline constexpr ClassID kTextAttrPointSizeBoss{0x1B03};           // real, 0.1-1296
inline constexpr ClassID kTextAttrHorizontalScaleBoss{0x1B06};     // real, 0.01-10
inline constexpr ClassID kTextAttrKerningMethodBoss{0x1B07};       // ClassID of a kerning service
inline constexpr ClassID kTextAttrTrackingBoss{0x1B0B};            // real, -5-50 (1e8 auto)
inline constexpr ClassID kTextAttrCapitalizationBoss{0x1B11};      // enumeration
inline constexpr ClassID kTextAttrKerningBoss{0x1B13};             // real, -5-50 (1e8 auto)
inline constexpr ClassID kTextAttrVerticalScaleBoss{0x1B15};       // real, 0.01-10
inline constexpr ClassID kTextAttrLeadingBoss{0x1B1B};             // real, -1-5000 (-1 auto)
inline constexpr ClassID kTextAttrLanguageBoss{0x1B1D};            // UID of a language
inline constexpr ClassID kTextAttrTabStopsBoss{6953};              // tab-stop table (paragraph)
inline constexpr ClassID kTextAttrUnderlineBoss{0x1B2A};           // on/off toggle
inline constexpr ClassID kTextAttrFontFamilyBoss{0x1B2B};          // UID of a font family
inline constexpr ClassID kTextAttrFigureStyleBoss{0x1B2C};         // figure style
inline constexpr ClassID kTextAttrPositionBoss{0x1B3C};            // position (superscript ...)
inline constexpr ClassID kTextAttrStrikethroughBoss{0x1B3D};       // boolean
inline constexpr ClassID kTextAttrOrdinalBoss{0x1B6C};             // boolean (ordn)
inline constexpr ClassID kTextAttrFractionBoss{0x1B6D};            // boolean (frac)
inline constexpr ClassID kTextAttrDiscretionaryLigaturesBoss{0x1B6E};  // boolean (dlig)
inline constexpr ClassID kTextAttrTitlingBoss{0x1B6F};             // boolean (titl)
inline constexpr ClassID kTextAttrStylisticAlternateBoss{0x1B7A};  // 16-bit on/off (salt)
inline constexpr ClassID kTextAttrAlignmentBoss{7038};             // enumeration (paragraph)
inline constexpr ClassID kTextAttrPositionalFormBoss{0x1B81};      // positional form
inline constexpr ClassID kTextAttrMarkPositioningBoss{0x1B82};     // boolean (mark)
inline constexpr ClassID kTextAttrLocalizedFormsBoss{0x1B84};      // boolean (locl)
inline constexpr ClassID kTextAttrSlashedZeroBoss{0x1B88};         // boolean (zero)
inline constexpr ClassID kTextAttrStylisticSetsBoss{0x1B89};       // 32-bit mask of stylistic sets
inline constexpr ClassID kTextAttrHistoricalFormsBoss{0x1B8A};     // boolean (hist)
inline constexpr ClassID kTextAttrContextualAlternatesBoss{0x1B8C};// boolean (calt)
inline constexpr ClassID kTextAttrSwashBoss{0x1BCA};               // boolean (swsh)
inline constexpr ClassID kTextAttrItalicFormsBoss{0x4296};         // boolean (ital)

// Protocols.
inline constexpr PMIID kDocListProtocol{3585};            // the application's document list changed
inline constexpr PMIID kDocDrawingProtocol{580};          // a document's drawing changed: its views redraw
inline constexpr PMIID kDocCommandProtocol{4114};         // before- and after-notifications of commands on a document
inline constexpr PMIID kDocPageItemProtocol{11306};       // a layout command changed page items of the document
// (Page items announce layout commands on kIID_IPAGEITEMADORNMENTLIST, protocol 11301.)

// Changes (ClassIDs broadcast by subjects).
inline constexpr ClassID kDocAddedMessage{0xF0000401};    // a document joined the document list
inline constexpr ClassID kDocRemovedMessage{0xF0000402};  // a document left the document list
inline constexpr ClassID kUndoMessage{0xF0000403};        // an object was restored by undo or roll-back
inline constexpr ClassID kRedoMessage{0xF0000404};        // an object was restored by redo
inline constexpr ClassID kBeforeDoMessage{4101};          // a command on the document is about to be done
inline constexpr ClassID kAfterDoMessage{4102};           // a command on the document was done, or failed and rolled back

// Services and signals.
inline constexpr ServiceID kDocSignalResponderService{3599};       // the responder service of document signals
inline constexpr ServiceID kAfterNewDocSignal{3595};               // a new document was made
inline constexpr ServiceID kAfterOpenDocSignal{3598};              // a document was opened
inline constexpr ServiceID kAfterSaveAsDocSignal{0xF0000301};      // a document was saved under a new file
inline constexpr ServiceID kAfterCloseDocSignal{0xF0000302};       // a document was closed
inline constexpr ServiceID kStartupShutdownService{0xF0000303};    // start-up and shut-down services
inline constexpr ServiceID kErrorStringService{0xF0000304};        // error-string services
inline constexpr ServiceID kKerningMethodService{0x202};           // kerning methods (host/resources)
inline constexpr ServiceID kTaggedTextImportService{29441};         // the host's tagged-text import (host/text)
inline constexpr ServiceID kImportProviderService{5889};           // picture import providers (host/links)
inline constexpr ServiceID kPlaceOptionsService{29443};            // the place options (host/links)
inline constexpr ServiceID kArrowHeadService{28162};              // arrowheads (host/layout)

// Host implementations that plug-in class definitions may name.
inline constexpr ImplementationID kSubjectImpl{0xF0000201};                // ISubject
inline constexpr ImplementationID kStartupShutdownProviderImpl{0xF0000202};// provider of kStartupShutdownService
inline constexpr ImplementationID kErrorStringProviderImpl{0xF0000203};    // provider of kErrorStringService
inline constexpr ImplementationID kBoolDataImpl{0xF0000204};               // IBoolData
inline constexpr ImplementationID kIntDataImpl{0xF0000205};                // IIntData
inline constexpr ImplementationID kUIDDataImpl{0xF0000206};                // IUIDData
inline constexpr ImplementationID kStringDataImpl{0xF0000207};             // IStringData
inline constexpr ImplementationID kUIDListDataImpl{0xF0000208};            // IUIDListData
inline constexpr ImplementationID kPersistUIDDataImpl{0xF0000209};         // IUIDData, persistent
// Host implementations of the host's own classes.
inline constexpr ImplementationID kDocumentImpl{0xF0000210};               // IDocument, persistent
inline constexpr ImplementationID kWorkspaceImpl{0xF0000211};              // IWorkspace
inline constexpr ImplementationID kSessionImpl{0xF0000212};                // ISession
inline constexpr ImplementationID kServiceRegistryImpl{0xF0000213};        // IK2ServiceRegistry
inline constexpr ImplementationID kApplicationImpl{0xF0000214};            // IApplication
inline constexpr ImplementationID kDocumentListImpl{0xF0000215};           // IDocumentList
inline constexpr ImplementationID kSignalMgrImpl{0xF0000216};              // ISignalMgr
inline constexpr ImplementationID kDocumentSignalDataImpl{0xF0000217};     // IDocumentSignalData
inline constexpr ImplementationID kSaveAsCmdImpl{0xF0000218};              // the save-as command
inline constexpr ImplementationID kSaveAsCmdDataImpl{0xF0000219};          // ISaveAsCmdData
inline constexpr ImplementationID kHostErrorStringServiceImpl{0xF000021A}; // the host's IErrorStringService
inline constexpr ImplementationID kClassIDDataImpl{0xF000021B};            // IClassIDData
inline constexpr ImplementationID kDocFileRecordImpl{0xF000021C};          // IDocFileRecord
inline constexpr ImplementationID kSaveAsDocResponderProviderImpl{0xF000021D}; // provider of a saved-as responder
inline constexpr ImplementationID kStatusAndProgressImpl{0xF000021E};      // IStatusAndProgress
// Host implementations of host/layout.
inline constexpr ImplementationID kPersistAdornmentListImpl{0xF0000500};   // IPageItemAdornmentList, persistent
inline constexpr ImplementationID kAddPageItemAdornmentCmdImpl{0xF0000501};
inline constexpr ImplementationID kRemovePageItemAdornmentCmdImpl{0xF0000502};
inline constexpr ImplementationID kPersistSpreadListImpl{0xF0000503};      // ISpreadList, persistent
inline constexpr ImplementationID kPersistMasterSpreadListImpl{0xF0000504};// IMasterSpreadList, persistent
inline constexpr ImplementationID kPersistLayerListImpl{0xF0000505};       // ILayerList, persistent
inline constexpr ImplementationID kPageListImpl{0xF0000506};               // IPageList (from the spreads)
inline constexpr ImplementationID kPageListIndexImpl{0xF0000507};          // IPageListIndex
inline constexpr ImplementationID kPersistDocumentLayerImpl{0xF0000508};   // IDocumentLayer, persistent
inline constexpr ImplementationID kPersistSpreadLayerImpl{0xF0000509};     // ISpreadLayer, persistent
inline constexpr ImplementationID kPersistMasterSpreadImpl{0xF000050A};    // IMasterSpread, persistent
inline constexpr ImplementationID kSpreadPageListImpl{0xF000050B};         // ISpreadPageList (from the hierarchy)
inline constexpr ImplementationID kPersistHierarchyImpl{0xF000050C};       // IHierarchy, persistent
inline constexpr ImplementationID kPersistTransformImpl{0xF000050D};       // ITransform, persistent
inline constexpr ImplementationID kIdentityTransformImpl{0xF000050E};      // ITransform of spreads and layers
inline constexpr ImplementationID kSpreadGeometryImpl{0xF000050F};         // IGeometry of spreads
inline constexpr ImplementationID kPersistPageGeometryImpl{0xF0000510};    // IGeometry of pages, persistent
inline constexpr ImplementationID kPageItemGeometryImpl{0xF0000511};       // IGeometry of page items (from their data)
inline constexpr ImplementationID kPersistGraphicBoundsImpl{0xF0000512};   // IGeometry of other graphics, persistent
inline constexpr ImplementationID kPersistAppliedMasterImpl{0xF0000513};   // IAppliedMaster, persistent
inline constexpr ImplementationID kPersistOverrideListImpl{0xF0000514};    // IMasterOverrideList, persistent
inline constexpr ImplementationID kPersistPageNameImpl{0xF0000515};        // IPageNameData, persistent
inline constexpr ImplementationID kPersistFrameDataImpl{0xF0000516};       // IFrameData, persistent
inline constexpr ImplementationID kPersistPathGeometryImpl{0xF0000517};    // IPathGeometry, persistent
inline constexpr ImplementationID kPersistImageGeometryImpl{0xF0000518};   // IImageGeometry, persistent
inline constexpr ImplementationID kPersistImageAttributesImpl{0xF0000519}; // IImageAttributes, persistent
inline constexpr ImplementationID kPersistItemNameImpl{0xF000051A};        // IPageItemName, persistent
inline constexpr ImplementationID kPersistLabelDataImpl{0xF000051B};       // ILabelData, persistent
inline constexpr ImplementationID kPersistItemLockImpl{0xF000051C};        // IItemLockData, persistent
inline constexpr ImplementationID kPersistReferencedItemImpl{0xF000051D};  // IReferencedItem, persistent
inline constexpr ImplementationID kPersistTextColumnsImpl{0xF000051E};     // ITextColumns, persistent
inline constexpr ImplementationID kLabelOwnerImpl{0xF000051F};             // ILabelOwner of column items: their frame
inline constexpr ImplementationID kPageItemDeletionImpl{0xF0000520};       // IPageItemDeletion
inline constexpr ImplementationID kLayoutUtilsImpl{0xF0000521};            // ILayoutUtils
inline constexpr ImplementationID kPageItemUtilsImpl{0xF0000522};          // IPageItemUtils
inline constexpr ImplementationID kPathUtilsImpl{0xF0000523};              // IPathUtils
inline constexpr ImplementationID kFrontDocumentUtilsImpl{0xF0000524};     // IFrontDocumentUtils
inline constexpr ImplementationID kPointListDataImpl{0xF0000525};          // IPointListData
inline constexpr ImplementationID kCompoundCmdDataImpl{0xF0000526};        // ICompoundCmdData
inline constexpr ImplementationID kSetMatrixCmdDataImpl{0xF0000527};       // ISetMatrixCmdData
inline constexpr ImplementationID kResizeCmdDataImpl{0xF0000528};          // IResizeCmdData
inline constexpr ImplementationID kSetBoundsCmdDataImpl{0xF0000529};       // ISetBoundsCmdData
inline constexpr ImplementationID kTransformCmdDataImpl{0xF000052A};       // ITransformCmdData
inline constexpr ImplementationID kNewPageItemCmdDataImpl{0xF000052B};     // the data of kNewPageItemCmdBoss
inline constexpr ImplementationID kTransformItemsCmdImpl{0xF0000530};
inline constexpr ImplementationID kSetBoundsCmdImpl{0xF0000531};
inline constexpr ImplementationID kResizeItemsCmdImpl{0xF0000532};
inline constexpr ImplementationID kMoveToCmdImpl{0xF0000533};
inline constexpr ImplementationID kSetMatrixCmdImpl{0xF0000534};
inline constexpr ImplementationID kCenterContentCmdImpl{0xF0000535};
inline constexpr ImplementationID kCompoundCmdImpl{0xF0000536};
inline constexpr ImplementationID kSetLockCmdImpl{0xF0000537};
inline constexpr ImplementationID kDeletePageItemCmdImpl{0xF0000538};
inline constexpr ImplementationID kSetPageItemNameCmdImpl{0xF0000539};
inline constexpr ImplementationID kNewPageItemCmdImpl{0xF000053A};
// Host implementations of graphic attributes, text wrap, fitting and the frame-making commands.
inline constexpr ImplementationID kPersistGraphicAttributesImpl{0xF0000900};// IGraphicAttributes, persistent
inline constexpr ImplementationID kGraphicAttrValueImpl{0xF0000901};       // IGraphicAttrValue
inline constexpr ImplementationID kGraphicAttrComparisonImpl{0xF0000902};  // IGraphicAttrComparison
inline constexpr ImplementationID kGraphicAttrListImpl{0xF0000903};        // IGraphicAttrList
inline constexpr ImplementationID kGraphicAttributeUtilsImpl{0xF0000904};  // IGraphicAttributeUtils
inline constexpr ImplementationID kApplyGraphicAttrCmdImpl{0xF0000905};
inline constexpr ImplementationID kArrowHeadProviderImpl{0xF0000906};      // IK2ServiceProvider of arrowheads
inline constexpr ImplementationID kArrowHeadDataImpl{0xF0000907};          // IArrowHeadData
inline constexpr ImplementationID kPersistTextWrapImpl{0xF0000908};        // ITextWrap, persistent
inline constexpr ImplementationID kPersistContourWrapImpl{0xF0000909};     // IContourWrap, persistent
inline constexpr ImplementationID kTextWrapUtilsImpl{0xF000090A};          // ITextWrapUtils
inline constexpr ImplementationID kTextWrapCmdDataImpl{0xF000090B};        // ITextWrapCmdData
inline constexpr ImplementationID kTextWrapCmdImpl{0xF000090C};
inline constexpr ImplementationID kFrameFittingUtilsImpl{0xF000090D};      // IFrameFittingUtils
inline constexpr ImplementationID kFitContentPropCmdImpl{0xF000090E};
inline constexpr ImplementationID kApplyFittingCmdImpl{0xF000090F};
inline constexpr ImplementationID kNewPageItemDataImpl{0xF0000910};        // INewPageItemData
inline constexpr ImplementationID kNewFrameDocumentDataImpl{0xF0000911};   // INewFrameDocumentData
inline constexpr ImplementationID kNewTextFrameDataImpl{0xF0000912};       // INewTextFrameData
inline constexpr ImplementationID kNewFrameCmdImpl{0xF0000913};
inline constexpr ImplementationID kConvertShapeDataImpl{0xF0000914};       // IConvertShapeData
inline constexpr ImplementationID kConvertShapeCmdImpl{0xF0000915};
inline constexpr ImplementationID kPathGeometryDataImpl{0xF0000916};       // IPathGeometry on a command
// Host implementations of host/resources.
inline constexpr ImplementationID kColorDataImpl{0xF0000600};              // IColorData
inline constexpr ImplementationID kPersistColorDataImpl{0xF0000601};       // IColorData, persistent
inline constexpr ImplementationID kPersistSwatchListImpl{0xF0000602};      // ISwatchList, persistent
inline constexpr ImplementationID kCreateColorSwatchCmdImpl{0xF0000603};
inline constexpr ImplementationID kColorUtilsImpl{0xF0000604};             // IColorUtils
inline constexpr ImplementationID kSwatchDataImpl{0xF0000610};             // ISwatchData (on the create-swatch command)
inline constexpr ImplementationID kPersistSwatchDataImpl{0xF0000611};      // ISwatchData, persistent
inline constexpr ImplementationID kSwatchUtilsImpl{0xF0000612};            // ISwatchUtils
inline constexpr ImplementationID kFontMgrImpl{0xF0000613};                // IFontMgr of the session and documents
inline constexpr ImplementationID kPersistFontFamilyImpl{0xF0000614};      // IFontFamily, persistent
inline constexpr ImplementationID kFontFaceImpl{0xF0000615};               // IFontFace
inline constexpr ImplementationID kPersistDocFontListImpl{0xF0000616};     // IDocFontList, persistent
inline constexpr ImplementationID kAddFontFamilyCmdImpl{0xF0000617};
inline constexpr ImplementationID kStrokeStyleUtilsImpl{0xF0000618};       // IStrokeStyleUtils
inline constexpr ImplementationID kPersistStrokeStyleTableImpl{0xF0000619};// IStrokeStyleTable, persistent
inline constexpr ImplementationID kPersistStrokeStyleInfoImpl{0xF000061A}; // IStrokeStyleInfo, persistent
inline constexpr ImplementationID kLanguageDataImpl{0xF000061B};           // ILanguage (on the add-language command)
inline constexpr ImplementationID kPersistLanguageImpl{0xF000061C};        // ILanguage, persistent
inline constexpr ImplementationID kPersistLanguageListImpl{0xF000061D};    // ILanguageList, persistent
inline constexpr ImplementationID kAddLanguageCmdImpl{0xF000061E};
inline constexpr ImplementationID kMetricsKerningProviderImpl{0xF000061F}; // provider of kKerningMethodService
inline constexpr ImplementationID kOpticalKerningProviderImpl{0xF0000620}; // provider of kKerningMethodService
// Host implementations of the text model, attributes and styles (host/text).
inline constexpr ImplementationID kTextAttrKindImpl{0xF0000700};           // ITextAttrKind of attributes
inline constexpr ImplementationID kPMPersistImpl{0xF0000701};              // IPMPersist of attributes
inline constexpr ImplementationID kTextAttrUIDImpl{0xF0000702};            // the value implementations, persistent
inline constexpr ImplementationID kTextAttrBooleanImpl{0xF0000703};
inline constexpr ImplementationID kTextAttrClassIDImpl{0xF0000704};
inline constexpr ImplementationID kTextAttrInt32Impl{0xF0000705};
inline constexpr ImplementationID kTextAttrTabStopsImpl{0xF0000706};
inline constexpr ImplementationID kTextAttrRealNumberImpl{0xF0000707};
inline constexpr ImplementationID kTextAttrInt16Impl{0xF0000708};
inline constexpr ImplementationID kTextAttrUInt32Impl{0xF0000709};
inline constexpr ImplementationID kTextAttrEnumImpl{0xF000070A};
inline constexpr ImplementationID kTextAttrStringImpl{0xF000070B};
inline constexpr ImplementationID kTextAttrIntValueImpl{0xF000070C};
inline constexpr ImplementationID kTextAttrPositionImpl{0xF000070D};
inline constexpr ImplementationID kTextAttrToggleImpl{0xF000070E};
inline constexpr ImplementationID kTextAttrTwoStateImpl{0xF000070F};
inline constexpr ImplementationID kTextAttrChoiceImpl{0xF0000710};
inline constexpr ImplementationID kTextAttrFigureStyleImpl{0xF0000711};
inline constexpr ImplementationID kTextAttrPositionalFormImpl{0xF0000712};
inline constexpr ImplementationID kTextAttrStrokeTypeImpl{0xF0000713};
inline constexpr ImplementationID kTextAttrOnOffImpl{0xF0000714};
inline constexpr ImplementationID kPersistStyleImpl{0xF0000720};           // ITextStyle, persistent
inline constexpr ImplementationID kStyleAttributesImpl{0xF0000721};        // IStyleAttributes
inline constexpr ImplementationID kStyleInfoImpl{0xF0000722};              // IStyleInfo of styles
inline constexpr ImplementationID kPersistStyleGroupImpl{0xF0000723};      // IStyleGroup, persistent
inline constexpr ImplementationID kGroupStyleInfoImpl{0xF0000724};         // IStyleInfo of groups
inline constexpr ImplementationID kPersistParaStyleTreeImpl{0xF0000725};   // IStyleTree (51724), persistent
inline constexpr ImplementationID kPersistCharStyleTreeImpl{0xF0000726};   // IStyleTree (51725), persistent
inline constexpr ImplementationID kStyleResolverImpl{0xF0000727};          // IStyleResolver
inline constexpr ImplementationID kPersistStoryListImpl{0xF0000730};       // IStoryList, persistent
inline constexpr ImplementationID kPersistTextModelImpl{0xF0000731};       // ITextModel, persistent
inline constexpr ImplementationID kTextFocusListImpl{0xF0000732};          // ITextFocusList
inline constexpr ImplementationID kParagraphAccessImpl{0xF0000733};        // IParagraphAccess
inline constexpr ImplementationID kTextModelCmdsImpl{0xF0000734};          // ITextModelCmds
inline constexpr ImplementationID kPersistTextStrandImpl{0xF0000735};      // ITextStrand, persistent
inline constexpr ImplementationID kPersistAttributeStrandImpl{0xF0000736}; // IAttributeStrand, persistent
inline constexpr ImplementationID kPersistOwnedItemStrandImpl{0xF0000737}; // IOwnedItemStrand, persistent
inline constexpr ImplementationID kPersistTextBlockImpl{0xF0000738};       // a text block, persistent
inline constexpr ImplementationID kPersistRunBlockImpl{0xF0000739};        // a run block, persistent
inline constexpr ImplementationID kOwnedTextSpanImpl{0xF000073A};          // IOwnedTextSpan
inline constexpr ImplementationID kOwnedTextSpanFlagImpl{0xF000073B};      // IOwnedTextSpanFlag
inline constexpr ImplementationID kTextUtilsImpl{0xF0000740};              // ITextUtils
inline constexpr ImplementationID kOwnedTextUtilsImpl{0xF0000741};         // IOwnedTextUtils
inline constexpr ImplementationID kTextAttributeUtilsImpl{0xF0000742};     // ITextAttributeUtils
inline constexpr ImplementationID kTextCmdDataImpl{0xF0000743};            // ITextCmdData
inline constexpr ImplementationID kInsertTextCmdImpl{0xF0000750};
inline constexpr ImplementationID kDeleteTextCmdImpl{0xF0000751};
inline constexpr ImplementationID kReplaceTextCmdImpl{0xF0000752};
inline constexpr ImplementationID kApplyTextAttrCmdImpl{0xF0000753};
inline constexpr ImplementationID kApplyTextStyleCmdImpl{0xF0000754};
inline constexpr ImplementationID kClearTextAttrCmdImpl{0xF0000755};
inline constexpr ImplementationID kPersistObjectStyleTreeImpl{0xF0000760}; // IStyleTree (112932), persistent
inline constexpr ImplementationID kPersistObjectStyleImpl{0xF0000761};     // IObjectStyle, persistent
inline constexpr ImplementationID kObjectStyleCategoriesImpl{0xF0000762};  // IObjectStyleCategories
inline constexpr ImplementationID kTextFrameOptionsDataImpl{0xF0000763};   // ITextFrameOptionsData of styles
inline constexpr ImplementationID kPersistAppliedObjectStyleImpl{0xF0000764}; // IAppliedObjectStyle, persistent
inline constexpr ImplementationID kObjectStyleUtilsImpl{0xF0000765};       // IObjectStyleUtils
inline constexpr ImplementationID kObjectStyleCategoryUtilsImpl{0xF0000766}; // IObjectStyleCategoryUtils
inline constexpr ImplementationID kObjectStyleCmdDataImpl{0xF0000767};     // IObjectStyleCmdData
inline constexpr ImplementationID kNewObjectStyleCmdImpl{0xF0000768};
inline constexpr ImplementationID kApplyObjectStyleCmdImpl{0xF0000769};
inline constexpr ImplementationID kStyleGroupNameDataImpl{0xF000076A};     // IStyleGroupNameData
inline constexpr ImplementationID kStyleGroupParentDataImpl{0xF000076B};   // IStyleGroupParentData
inline constexpr ImplementationID kNewStyleGroupCmdImpl{0xF000076C};
inline constexpr ImplementationID kDeleteStoryCmdImpl{0xF0000756};
inline constexpr ImplementationID kStoryDeletionImpl{0xF0000757};          // IPageItemDeletion of stories
inline constexpr ImplementationID kTaggedTextImportImpl{0xF0000758};       // ITaggedTextImport
inline constexpr ImplementationID kTaggedTextImportProviderImpl{0xF0000759};  // provider of kTaggedTextImportService
inline constexpr ImplementationID kPersistTaggedTextImportPrefsImpl{0xF000075A};  // ITaggedTextImportPrefs, persistent
inline constexpr ImplementationID kTaggedTextImportPrefsImpl{0xF000075B};  // ITaggedTextImportPrefs (on its command)
inline constexpr ImplementationID kSetTaggedTextImportPrefsCmdImpl{0xF000075C};
inline constexpr ImplementationID kImportTaggedTextCmdImpl{0xF000075D};
inline constexpr ImplementationID kTaggedTextAttributeImpl{0xF000075E};    // ITaggedTextAttribute of the host's attributes
inline constexpr ImplementationID kTextAttributeRegistryImpl{0xF000075F};  // ITextAttributeRegistry
inline constexpr ImplementationID kMoveStoryTextCmdImpl{0xF000076D};
// Host implementations of host/links.
inline constexpr ImplementationID kPersistLinkImpl{0xF0000800};            // ILink, persistent
inline constexpr ImplementationID kPersistLinkResourceImpl{0xF0000801};    // ILinkResource, persistent
inline constexpr ImplementationID kLinkManagerImpl{0xF0000802};            // ILinkManager
inline constexpr ImplementationID kLinkUtilsImpl{0xF0000803};              // ILinkUtils
inline constexpr ImplementationID kLinkFacadeImpl{0xF0000804};             // ILinkFacade
inline constexpr ImplementationID kImportUtilsImpl{0xF0000805};            // IImportUtils
inline constexpr ImplementationID kPlaceBufferImpl{0xF0000806};            // IPlaceBuffer
inline constexpr ImplementationID kPlaceOptionsImpl{0xF0000807};           // IPlaceOptions
inline constexpr ImplementationID kPlaceOptionsProviderImpl{0xF0000808};   // provider of kPlaceOptionsService
inline constexpr ImplementationID kPersistPlacePrefsImpl{0xF0000809};      // IPlacePrefs, persistent
inline constexpr ImplementationID kPlacePrefsImpl{0xF000080A};             // IPlacePrefs (on its command)
inline constexpr ImplementationID kSetPlacePrefsCmdImpl{0xF000080B};
inline constexpr ImplementationID kImportProviderImpl{0xF000080C};         // IImportProvider
inline constexpr ImplementationID kImportProviderServiceImpl{0xF000080D};  // provider of kImportProviderService
inline constexpr ImplementationID kNewObjectCmdDataImpl{0xF000080E};       // INewObjectCmdData
inline constexpr ImplementationID kNewObjectCmdImpl{0xF000080F};
inline constexpr ImplementationID kImportPictureCmdDataImpl{0xF0000810};   // IImportPictureCmdData
inline constexpr ImplementationID kImportPictureCmdImpl{0xF0000811};
inline constexpr ImplementationID kPersistContentNameImpl{0xF0000812};     // IContentName, persistent
inline constexpr ImplementationID kSetContentNameCmdImpl{0xF0000813};
inline constexpr ImplementationID kLinksCmdImpl{0xF0000814};
inline constexpr ImplementationID kLinksCmdDataImpl{0xF0000815};           // the operation of kLinksCmdBoss
inline constexpr ImplementationID kPersistHyperlinkDataImpl{0xF0000880};   // IHyperlinkData, persistent
inline constexpr ImplementationID kPersistHyperlinkListImpl{0xF0000881};   // IHyperlinkList, persistent
inline constexpr ImplementationID kHyperlinkImpl{0xF0000882};              // the views of IHyperlinkData
inline constexpr ImplementationID kHyperlinkBorderImpl{0xF0000883};
inline constexpr ImplementationID kHyperlinkDestinationImpl{0xF0000884};
inline constexpr ImplementationID kHyperlinkOwnerImpl{0xF0000885};
inline constexpr ImplementationID kHyperlinkPageDestinationImpl{0xF0000886};
inline constexpr ImplementationID kHyperlinkURLImpl{0xF0000887};           // IStringData of URL destinations
inline constexpr ImplementationID kHyperlinkTextAnchorImpl{0xF0000888};
inline constexpr ImplementationID kHyperlinkMarkerImpl{0xF0000889};
inline constexpr ImplementationID kHyperlinkSourceImpl{0xF000088A};
inline constexpr ImplementationID kHyperlinkTextSourceImpl{0xF000088B};
inline constexpr ImplementationID kHyperlinkPageItemSourceImpl{0xF000088C};
inline constexpr ImplementationID kCrossReferenceFormatImpl{0xF000088D};
inline constexpr ImplementationID kHyperlinkFacadeImpl{0xF000088E};        // the facade, in the session's layout
inline constexpr ImplementationID kHyperlinkTextRangeImpl{0xF000088F};     // IOwnedTextSpan of a text source's range
// Host implementations of host/files.
inline constexpr ImplementationID kFileURIUtilsImpl{0xF0000400};           // IFileURIUtils

// File types of the host's file type registry (host/files/file_type_registry.h).
inline constexpr FileTypeInfoID kInvalidFileTypeInfoID{0};
inline constexpr FileTypeInfoID kJPEGFileTypeInfoID{0xF0000410};
inline constexpr FileTypeInfoID kPNGFileTypeInfoID{0xF0000411};
inline constexpr FileTypeInfoID kTIFFFileTypeInfoID{0xF0000412};
inline constexpr FileTypeInfoID kGIFFileTypeInfoID{0xF0000413};
inline constexpr FileTypeInfoID kBMPFileTypeInfoID{0xF0000414};
inline constexpr FileTypeInfoID kPSDFileTypeInfoID{0xF0000415};
inline constexpr FileTypeInfoID kPDFFileTypeInfoID{0xF0000416};
inline constexpr FileTypeInfoID kEPSFileTypeInfoID{0xF0000417};
inline constexpr FileTypeInfoID kTextFileTypeInfoID{0xF0000418};

// Composed lines of text frames: what fitting a frame to its text and line metrics read
// (host/compose/text_lines.h; stand-in IDs from 0xF0000E00).
inline constexpr PMIID kIID_ITEXTLINEACCESS{583};             // ITextLineAccess on a story: its composed lines
inline constexpr PMIID kIID_ITEXTPARCELLAYOUT{630};           // ITextParcelLayout on a story: its parcels' text bounds
inline constexpr PMIID kIID_ITEXTLINE{0xF0000E00};            // ITextLine on a line handle
inline constexpr PMIID kIID_ITEXTFRAMELINE{0xF0000E01};       // ITextFrameLine on a line handle: its metrics
inline constexpr PMIID kIID_ITEXTPARCELSHAPE{0xF0000E02};     // ITextParcelShape on a parcel handle
inline constexpr ClassID kTextLineBoss{0xF0000E00};           // a composed line handle (outside any database)
inline constexpr ImplementationID kTextLineImpl{0xF0000E00};        // ITextLine
inline constexpr ImplementationID kTextFrameLineImpl{0xF0000E01};   // ITextFrameLine
inline constexpr ImplementationID kTextParcelShapeImpl{0xF0000E02}; // ITextParcelShape
inline constexpr ImplementationID kTextLineAccessImpl{0xF0000E03};  // ITextLineAccess
inline constexpr ImplementationID kTextParcelLayoutImpl{0xF0000E04};// ITextParcelLayout

// Text frames, their frame lists and composition (host/compose/text_frames.h; stand-in IDs
// from 0xF0000A00).
inline constexpr PMIID kIID_ITEXTFRAMECOLUMN{51730};        // ITextFrameColumn on a column item: start, span, thread
inline constexpr PMIID kIID_ITEXTINSET{14092};              // ITextInset on frames: the text's insets
inline constexpr PMIID kIID_ITEXTCOMPOSER{0x241};           // ITextComposer on a frame list: recomposition
inline constexpr PMIID kIID_IIDLEPUMP{0xCA22};              // IIdlePump on the session: composes damaged stories
inline constexpr PMIID kIID_ITEXTFRAMEUTILS{650};            // ITextFrameUtils on the utils boss: pages and frames
inline constexpr PMIID kIID_ITEXTFRAMELIST{0xF0000A00};     // ITextFrameList on a story: its frames in order
inline constexpr PMIID kIID_ITEXTFRAMEENTRY{0xF0000A01};    // ITextFrameEntry on a column item: a frame list entry
inline constexpr PMIID kIID_ITEXTPARCEL{0xF0000A02};        // ITextParcel on a parcel handle
inline constexpr PMIID kIID_ISTORYCOMPOSITION{0xF0000A03};  // a story's composition (private)
inline constexpr ClassID kLinkTextFramesCmdBoss{531};       // links frame B (and those after it) behind frame A
inline constexpr ClassID kSetTextInsetCmdBoss{14094};       // sets the insets of frames (not undoable)
inline constexpr ClassID kTextParcelBoss{0xF0000A00};       // a parcel handle (outside any database)
inline constexpr ImplementationID kPersistTextFrameColumnImpl{0xF0000A00};  // ITextFrameColumn, persistent
inline constexpr ImplementationID kTextFrameEntryImpl{0xF0000A01};          // ITextFrameEntry
inline constexpr ImplementationID kPersistTextInsetImpl{0xF0000A02};        // ITextInset, persistent
inline constexpr ImplementationID kPersistTextFrameListImpl{0xF0000A03};    // ITextFrameList, persistent
inline constexpr ImplementationID kStoryCompositionImpl{0xF0000A04};        // a story's composition
inline constexpr ImplementationID kTextComposerImpl{0xF0000A05};            // ITextComposer
inline constexpr ImplementationID kIdlePumpImpl{0xF0000A06};                // IIdlePump
inline constexpr ImplementationID kTextParcelImpl{0xF0000A07};              // ITextParcel
inline constexpr ImplementationID kLinkTextFramesCmdImpl{0xF0000A08};
inline constexpr ImplementationID kSetTextInsetCmdImpl{0xF0000A09};
inline constexpr ImplementationID kTextInsetDataImpl{0xF0000A0A};           // ITextInset of the inset command
inline constexpr ImplementationID kTextFrameUtilsImpl{0xF0000A0B};          // ITextFrameUtils

// Parcels seen as text objects: what an index's parcel answers of the frame that shows it
// (host/compose/text_parcels.h; stand-in IDs from 0xF0000C80).
inline constexpr PMIID kIID_IPARCELIDENTITY{401};            // IParcelIdentity on a parcel handle: its UID
inline constexpr PMIID kIID_ITEXTLOCATOR{0xF0000C80};       // ITextLocator on a parcel handle (text model op 25)
inline constexpr ImplementationID kTextLocatorImpl{0xF0000C80};      // ITextLocator
inline constexpr ImplementationID kParcelIdentityImpl{0xF0000C81};   // IParcelIdentity
// Text focuses and the selection (host/select; stand-in IDs from 0xF0000B80).
inline constexpr PMIID kIID_IACTIVESELECTIONUTILS{0x16103};  // IActiveSelectionUtils on the utils boss
inline constexpr PMIID kIID_ITEXTSELECTION{0x27E};           // ITextSelection: the text kind's suite
inline constexpr PMIID kIID_ITEXTRANGEVIEW{0x601};           // ITextRangeView on a document root: ranges shown
inline constexpr PMIID kTextSelectionKind{0x1D305};          // the text kind, as selection managers are asked
inline constexpr PMIID kIID_ITEXTFOCUS{0xF0000B80};          // ITextFocus on a text focus
inline constexpr PMIID kIID_ISELECTIONMANAGER{0xF0000B81};   // ISelectionManager on the active selection
inline constexpr ClassID kTextFocusBoss{0x2DE};              // a text focus (outside any database)
inline constexpr ClassID kSelectionManagerBoss{0xF0000B80};  // the selection manager of the front document
inline constexpr ImplementationID kTextFocusImpl{0xF0000B80};            // ITextFocus
inline constexpr ImplementationID kSelectionManagerImpl{0xF0000B81};     // ISelectionManager
inline constexpr ImplementationID kTextSelectionImpl{0xF0000B82};        // ITextSelection
inline constexpr ImplementationID kActiveSelectionUtilsImpl{0xF0000B83}; // IActiveSelectionUtils
inline constexpr ImplementationID kTextRangeViewImpl{0xF0000B84};        // ITextRangeView (not saved)
// Text frame options of a column item and their commands (host/compose/text_frame_options.h;
// stand-in IDs from 0xF0000C00).
inline constexpr PMIID kIID_IREALNUMBERDATA{4104};          // IRealNumberData: a real number on a command
inline constexpr PMIID kIID_ITEXTCOLUMNSDATA{752};          // ITextColumnsData: the column command's settings
inline constexpr PMIID kIID_ITEXTCOLUMNOPTIONS{0xF0000C00}; // ITextColumnOptions on a column item: stored options
inline constexpr ClassID kSetTextColumnsCmdBoss{615};       // columns, gutter and fixed width of text frames
inline constexpr ClassID kSetFirstBaselineKindCmdBoss{655};     // first-baseline offset code (IIntData)
inline constexpr ClassID kSetVerticalJustificationCmdBoss{665}; // vertical justification code (IIntData)
inline constexpr ClassID kSetVerticalJustificationLimitCmdBoss{667};  // its spacing limit (IRealNumberData)
inline constexpr ClassID kSetFirstBaselineMinimumCmdBoss{700};  // minimum first-baseline offset (IRealNumberData)
inline constexpr ClassID kSetFrameSetting24CmdBoss{51817};      // the frame's setting of op 24 (IIntData)
inline constexpr ClassID kTextAttrStartPositionBoss{7018};  // paragraph start position: 0 anywhere, 1 next
                                                          // column, 2 next frame, 3 next page, 4 next odd
                                                          // page, 5 next even page (enumeration, paragraph)
inline constexpr ImplementationID kPersistTextColumnOptionsImpl{0xF0000C00};  // ITextColumnOptions, persistent
inline constexpr ImplementationID kRealNumberDataImpl{0xF0000C01};            // IRealNumberData
inline constexpr ImplementationID kTextColumnsDataImpl{0xF0000C02};           // ITextColumnsData
inline constexpr ImplementationID kSetTextColumnsCmdImpl{0xF0000C03};
inline constexpr ImplementationID kSetFirstBaselineKindCmdImpl{0xF0000C04};
inline constexpr ImplementationID kSetVerticalJustificationCmdImpl{0xF0000C05};
inline constexpr ImplementationID kSetVerticalJustificationLimitCmdImpl{0xF0000C06};
inline constexpr ImplementationID kSetFirstBaselineMinimumCmdImpl{0xF0000C07};
inline constexpr ImplementationID kSetFrameSetting24CmdImpl{0xF0000C08};
// Tables in stories: table models, table frames, cells and their text (host/tables/tables.h;
// stand-in IDs from 0xF0000D00).
inline constexpr PMIID kIID_ITABLEMODEL{46598};             // ITableModel: the grid, its cells and frames
inline constexpr PMIID kIID_ITABLEFRAME{46638};             // ITableFrame on a table frame
inline constexpr PMIID kIID_ITABLELAYOUT{46687};            // ITableLayout on a table model: the frames of a row
inline constexpr PMIID kIID_ITABLETEXTCONTAINER{620};       // ITableTextContainer on a table model: cells' text
inline constexpr PMIID kIID_ITEXTSTORYTHREAD{630};          // ITextStoryThread on a cell's text handle
inline constexpr PMIID kIID_ICELLATTRIBUTES{46610};         // ICellAttributes on a table model: a cell's attributes
inline constexpr PMIID kIID_ITABLEPARCEL{46646};            // ITableParcel on the parcel handle of a cell's text
inline constexpr PMIID kIID_ITABLEUTILS{46628};             // ITableUtils on the utils boss
inline constexpr PMIID kIID_ICELLCONTENT{0xF0000D00};       // ICellContent on a cell's content object (op 17 its kind)
inline constexpr PMIID kIID_ITABLECMDDATA{0xF0000D01};      // ITableCmdData on the table commands
inline constexpr ClassID kTextCellContentBoss{46693};       // a text cell's content (a handle outside any database)
inline constexpr ClassID kGraphicCellContentBoss{66664};    // a graphic cell's content: a hierarchy of one picture
inline constexpr ClassID kApplyCellAttrCmdBoss{46651};      // applies or clears one cell attribute over an area
inline constexpr ClassID kTableModelBoss{0xF0000D00};       // a table model (owned by its story's table frames)
inline constexpr ClassID kCellTextBoss{0xF0000D01};         // a cell's text handle (outside any database)
inline constexpr ClassID kCellParcelBoss{0xF0000D02};       // the parcel handle of a cell's text
inline constexpr ClassID kCreateTableCmdBoss{0xF0000D03};   // makes a table at a story index
inline constexpr ClassID kMergeCellsCmdBoss{0xF0000D04};    // merges the cells of an area
inline constexpr ClassID kSetRowOptionCmdBoss{0xF0000D05};  // sets or clears "starts in the next column" on a row
inline constexpr ClassID kMakeGraphicCellCmdBoss{0xF0000D06}; // turns a text cell into a graphic cell
inline constexpr ImplementationID kPersistTableModelImpl{0xF0000D00};   // ITableModel, persistent
inline constexpr ImplementationID kTableLayoutImpl{0xF0000D01};         // ITableLayout
inline constexpr ImplementationID kTableTextContainerImpl{0xF0000D02};  // ITableTextContainer
inline constexpr ImplementationID kCellAttributesImpl{0xF0000D03};      // ICellAttributes
inline constexpr ImplementationID kPersistTableFrameImpl{0xF0000D04};   // ITableFrame, persistent
inline constexpr ImplementationID kCellTextImpl{0xF0000D05};            // ITextStoryThread of a cell
inline constexpr ImplementationID kCellParcelImpl{0xF0000D06};          // ITableParcel
inline constexpr ImplementationID kCellParcelTextImpl{0xF0000D07};      // ITextParcel of a cell's parcel
inline constexpr ImplementationID kTextCellContentImpl{0xF0000D08};     // ICellContent of a text cell
inline constexpr ImplementationID kGraphicCellContentImpl{0xF0000D09};         // ICellContent of a graphic cell
inline constexpr ImplementationID kTableUtilsImpl{0xF0000D0A};          // ITableUtils
inline constexpr ImplementationID kTableCmdDataImpl{0xF0000D0B};        // ITableCmdData
inline constexpr ImplementationID kCreateTableCmdImpl{0xF0000D0C};
inline constexpr ImplementationID kMergeCellsCmdImpl{0xF0000D0D};
inline constexpr ImplementationID kSetRowOptionCmdImpl{0xF0000D0E};
inline constexpr ImplementationID kMakeGraphicCellCmdImpl{0xF0000D0F};
inline constexpr ImplementationID kApplyCellAttrCmdImpl{0xF0000D10};

// Error codes of the host (their prefix is the host's plug-in ID, so the host's own
// error-string table answers them).
inline constexpr ErrorCode kCannotOpenFileError{0xF0000001};   // a file could not be opened or read
inline constexpr ErrorCode kCannotWriteFileError{0xF0000002};  // a file could not be written
inline constexpr ErrorCode kDamagedFileError{0xF0000003};      // a document file is damaged or not ours
inline constexpr ErrorCode kNoFileError{0xF0000004};           // a document has no file to save to
// Error codes of placing and links (host/links has their texts).
inline constexpr ErrorCode kCancelError{2};                   // the user cancelled
inline constexpr ErrorCode kPictureFormatError{29450};        // a picture that cannot be read or of no known format
inline constexpr ErrorCode kNoLinkError{35842};               // the item has no link
inline constexpr ErrorCode kLinkedFileMissingError{35850};    // the linked file is missing
inline constexpr ErrorCode kNoDownloadsFolderError{35852};    // a download is needed but no downloads folder was given
inline constexpr ErrorCode kCannotRelinkError{35860};         // the link cannot be relinked (it is embedded)
inline constexpr ErrorCode kFileNotFoundError{35869};         // a web URI or a missing file cannot be imported
inline constexpr ErrorCode kTransferFailedError{35870};       // a transfer failed
inline constexpr ErrorCode kHTTPStatusError{35871};           // a server answered with an error status

// Text fill colour and the framework's hyperlink and tagged-text work (stand-in IDs from
// 0xF0000E80).
inline constexpr ClassID kTextAttrFillColorBoss{0xF0000E80};  // UID of a swatch: the text's fill colour
// Inline objects: page items anchored at a U+FFFC of a story (host/compose/inlines.h; stand-in
// IDs from 0xF0000B00).
inline constexpr PMIID kIID_IANCHOREDOBJECTDATA{571};       // IAnchoredObjectData: how an inline sits in its text
inline constexpr PMIID kIID_IINLINEANCHOR{0x282};           // IInlineAnchor on an inline: its anchor in the text
inline constexpr PMIID kIID_ITEXTRANGEDATA{0x1015};         // ITextRangeData: a text range on a command
inline constexpr PMIID kIID_IINLINEGEOMETRY{14082};         // IInlineGeometry on an inline: its pasteboard bounds
inline constexpr ClassID kInsertInlineCmdBoss{0x20A};       // anchors a page item at a U+FFFC (undoable)
inline constexpr ClassID kChangeAnchoredObjectDataCmdBoss{724};  // writes inlines' settings by mask (not undoable)
inline constexpr ImplementationID kPersistInlineAnchorImpl{0xF0000B00};         // IInlineAnchor, persistent
inline constexpr ImplementationID kPersistInlineHierarchyImpl{0xF0000B01};      // IHierarchy of inlines, persistent
inline constexpr ImplementationID kPersistAnchoredObjectDataImpl{0xF0000B02};   // IAnchoredObjectData, persistent
inline constexpr ImplementationID kInlineGeometryImpl{0xF0000B03};              // IInlineGeometry
inline constexpr ImplementationID kInlineTransformImpl{0xF0000B04};             // ITransform of inlines
inline constexpr ImplementationID kAnchoredObjectCmdDataImpl{0xF0000B05};       // IAnchoredObjectData of commands
inline constexpr ImplementationID kTextRangeDataImpl{0xF0000B06};               // ITextRangeData
inline constexpr ImplementationID kInsertInlineCmdImpl{0xF0000B07};
inline constexpr ImplementationID kChangeAnchoredObjectDataCmdImpl{0xF0000B08};
